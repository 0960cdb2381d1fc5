// SPDX-License-Identifier: MIT
#include "tape_opening.h"

#include "tape_words.h"

namespace vellmor::tape {
namespace {

Opening Failed(std::string failure, std::vector<Fault> faults = {}) {
  Opening opening;
  opening.failure = std::move(failure);
  opening.faults = std::move(faults);
  return opening;
}

Opening WithImage(OpeningStep step, MemoryImage image, std::string origin,
                  std::vector<Fault> faults = {}) {
  Opening opening;
  opening.step = step;
  opening.image = std::move(image);
  opening.origin = std::move(origin);
  opening.faults = std::move(faults);
  return opening;
}

Opening PaperTapeStep(const Tape& tape, bool damageConsented) {
  // The records are laid out again with the damaged ones included, because tape.image holds only
  // what the read options let in. If even this image has no address, asking for consent could gain
  // nothing.
  MemoryImage withDamaged = LayOutRecords(tape.records, RecordChoice::DamagedToo);
  if (!withDamaged.HasAddress()) return Failed(NothingUsableReason(tape), tape.faults);
  if (tape.faults.empty()) return WithImage(OpeningStep::Load, tape.image, OriginText(tape.image));
  const OpeningStep step = damageConsented ? OpeningStep::Load : OpeningStep::ConsentToDamage;
  // Taken before the image is moved: arguments of one call are evaluated in no fixed order, so the
  // text could otherwise come from an emptied image.
  std::string origin = OriginText(withDamaged);
  return WithImage(step, std::move(withDamaged), std::move(origin), tape.faults);
}

Opening RecordingStep(const Tape& tape, std::optional<std::size_t> chosen, bool damageConsented) {
  if (tape.records.empty()) return Failed(NothingUsableReason(tape), tape.faults);
  // An index past the end counts as no answer: with three records, a choice of 3 asks again.
  if (tape.records.size() > 1 && (!chosen || *chosen >= tape.records.size())) {
    Opening opening;
    opening.step = OpeningStep::ChooseRecord;
    for (std::size_t index = 0; index < tape.records.size(); ++index) opening.choices.push_back(index);
    return opening;
  }
  const Record& record = tape.records[chosen.value_or(0)];
  MemoryImage image;
  image.start = record.address;
  image.bytes = record.data;
  // A good record loads without a question, whatever faults the other records have.
  if (record.checksumGood) return WithImage(OpeningStep::Load, std::move(image), RecordOriginText(record));
  // The faults of this record only: the others are not being loaded.
  std::vector<Fault> faults;
  // A fault belongs to the record whose name its text begins with. The ": " keeps "ID 01 $2000"
  // from also matching "ID 01 $2000-$2FFF: ...".
  const std::string name = RecordName(record) + ": ";
  for (const Fault& fault : tape.faults) {
    if (fault.what.compare(0, name.size(), name) == 0) faults.push_back(fault);
  }
  return WithImage(damageConsented ? OpeningStep::Load : OpeningStep::ConsentToDamage,
                   std::move(image), RecordOriginText(record), std::move(faults));
}

}  // namespace

// No state is kept between calls, so the caller passes every earlier answer again: consent given
// without the chosen index leads back to ChooseRecord.
Opening NextOpeningStep(const Tape& tape, std::optional<std::size_t> chosen, bool damageConsented) {
  if (tape.cancelled) {
    Opening opening;
    opening.step = OpeningStep::Cancelled;
    return opening;
  }
  // Must come before the switch: a refused sound file has the form Recording and no records, and
  // would otherwise be reported as holding no record.
  if (!tape.refusal.empty()) return Failed(tape.refusal);
  switch (tape.form) {
    case TapeForm::PaperTape: return PaperTapeStep(tape, damageConsented);
    case TapeForm::Recording: return RecordingStep(tape, chosen, damageConsented);
    case TapeForm::BinaryDump: break;
  }
  return WithImage(OpeningStep::Load, tape.image, "");
}

}  // namespace vellmor::tape
