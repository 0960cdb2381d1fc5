// SPDX-License-Identifier: MIT
#include "sound_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <utility>

#include "audio_decoder.h"
#include "io_failure.h"
#include "recording_time.h"
#include "sndfile_library.h"

namespace vellmor::tape {
namespace {

// Reads sound files through libsndfile, writes 16-bit mono WAV files, and turns a recording into
// records. Decoding opens a SoundFile, pulls blocks of one channel or the mix into a fresh
// AudioDecoder until a block comes back empty, and may rewind for two more passes over left and
// right. The pass with the most good records wins, and good records it lacks are added from the
// others. The libsndfile handle works on a descriptor it does not own, so the handle has to be
// closed before the descriptor.
constexpr std::size_t kBlockFrames = 16384;

// libsndfile's messages are sentences ("Error : bad channel count."): the
// words, as a short reason.
std::string ShortReason(std::string reason, const char* otherwise) {
  // "Error : bad channel count." loses eight characters in front and the full stop behind, and
  // comes out as "Bad channel count".
  if (reason.rfind("Error : ", 0) == 0) reason.erase(0, 8);
  while (!reason.empty() && (reason.back() == '.' || reason.back() == '\n' || reason.back() == ' ')) {
    reason.pop_back();
  }
  if (!reason.empty()) reason[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(reason[0])));
  return reason.empty() ? otherwise : reason;
}

// libsndfile's complaint about a file it could not open, as a short reason.
[[noreturn]] void ThrowOpenFailure(SNDFILE* handle, int systemError) {
  // With a null handle, as Open passes it, libsndfile reports the error of the last failed open.
  const int error = Sndfile().error(handle);
  switch (error) {
    case SF_ERR_UNRECOGNISED_FORMAT:
      throw IoFailure(kNotASoundFile, EINVAL);
    case SF_ERR_MALFORMED_FILE:
      throw IoFailure("Damaged sound file", EINVAL);
    case SF_ERR_UNSUPPORTED_ENCODING:
      throw IoFailure("Unsupported sound encoding", EINVAL);
    case SF_ERR_SYSTEM:
      if (systemError != 0) ThrowIoFailure(systemError, FileAction::Read);
      break;
    default:
      break;
  }
  throw IoFailure(ShortReason(Sndfile().errorNumber(error), kNotASoundFile), EINVAL);
}

UniqueFd OpenRegularFile(const std::string& path) {
  // Without blocking, so that a FIFO with no writer is refused, not waited on.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.isOpen()) ThrowIoFailure(errno, FileAction::Read);
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) ThrowIoFailure(errno, FileAction::Read);
  if (!S_ISREG(status.st_mode)) throw IoFailure("Not a regular file", EINVAL);
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

}  // namespace

void SoundFile::Closer::operator()(sf_private_tag* handle) const noexcept {
  Sndfile().close(handle);
}

// The members' order in the class matters: destruction runs backwards, so handle_ closes while the
// descriptor in fd_ is still open.
SoundFile::SoundFile(UniqueFd fd, std::unique_ptr<sf_private_tag, Closer> handle,
                     int sampleRate, int channels, std::int64_t frames)
    : fd_(std::move(fd)),
      handle_(std::move(handle)),
      sampleRate_(sampleRate),
      channels_(channels),
      frames_(frames) {}

SoundFile::SoundFile(SoundFile&&) noexcept = default;
SoundFile& SoundFile::operator=(SoundFile&&) noexcept = default;
SoundFile::~SoundFile() = default;

SoundFile SoundFile::Open(const std::string& path) {
  UniqueFd fd = OpenRegularFile(path);
  SF_INFO info{};
  // Cleared first and saved straight after the call, so that ThrowOpenFailure sees an errno from
  // this open and not an older one.
  errno = 0;
  // SF_FALSE leaves the descriptor to fd when the handle is closed; otherwise it would be closed
  // twice.
  SNDFILE* raw = Sndfile().openFd(fd.get(), SFM_READ, &info, SF_FALSE);
  const int systemError = errno;
  if (raw == nullptr) ThrowOpenFailure(nullptr, systemError);
  std::unique_ptr<sf_private_tag, Closer> handle(raw);
  // Read divides by the channel count for the mix, so it must be at least one.
  if (info.channels < 1) throw IoFailure("No sound channels", EINVAL);
  // Below this rate the high tone has under three samples a cycle: too few
  // to tell the tones apart reliably.
  if (info.samplerate > 0 && info.samplerate < kLowestSampleRate) {
    throw IoFailure("Sample rate " + std::to_string(info.samplerate) + " Hz is too low (" +
                        std::to_string(kLowestSampleRate) + " Hz at least)",
                    EINVAL);
  }
  // Rates from 1 to 11024 were refused above; what is left here is zero, negative or above 768000.
  if (info.samplerate < kLowestSampleRate || info.samplerate > 768000) {
    throw IoFailure("Unsupported sample rate " + std::to_string(info.samplerate) + " Hz", EINVAL);
  }
  if (info.frames < 1) throw IoFailure("No sound in the file", EINVAL);
  return SoundFile(std::move(fd), std::move(handle), info.samplerate, info.channels,
                   info.frames);
}

double SoundFile::seconds() const noexcept {
  return sampleRate_ > 0 ? static_cast<double>(frames_) / sampleRate_ : 0.0;
}

void SoundFile::Read(Channel channel, std::size_t maxFrames, std::vector<float>& block) {
  block.clear();
  interleaved_.resize(maxFrames * static_cast<std::size_t>(channels_));
  const sf_count_t got =
      Sndfile().readfFloat(handle_.get(), interleaved_.data(),
                           static_cast<sf_count_t>(maxFrames));
  // The end is noticed by the read that gives nothing, not by a short one, so endedEarly() is
  // settled once a caller has read to an empty block.
  if (got <= 0) {
    if (framesRead_ < frames_) endedEarly_ = true;
    return;
  }
  framesRead_ += got;
  const std::size_t frames = static_cast<std::size_t>(got);
  block.resize(frames);
  const std::size_t width = static_cast<std::size_t>(channels_);
  // A mono file has only the one channel, whichever is asked for.
  const std::size_t pick = channel == Channel::Right && width > 1 ? 1 : 0;
  for (std::size_t frame = 0; frame < frames; ++frame) {
    const float* samples = &interleaved_[frame * width];
    if (channel == Channel::Mix) {
      float sum = 0.0f;
      for (std::size_t c = 0; c < width; ++c) sum += samples[c];
      // The mean, not the sum, keeps the mix within the range of its channels: 0.5 and -0.1 give
      // 0.2.
      block[frame] = sum / static_cast<float>(width);
    } else {
      block[frame] = samples[pick];
    }
  }
}

void SoundFile::Rewind() {
  if (Sndfile().seek(handle_.get(), 0, SEEK_SET) < 0) {
    throw IoFailure("Cannot read the sound again", EIO);
  }
  // Both belong to one pass; a count carried over would hide an early end in the next.
  framesRead_ = 0;
  endedEarly_ = false;
}

// The result of closing is lost here, so a writer dropped without Close() reports no failure to
// finish the file.
void WavWriter::Closer::operator()(sf_private_tag* handle) const noexcept {
  Sndfile().close(handle);
}

WavWriter::WavWriter(UniqueFd fd, std::unique_ptr<sf_private_tag, Closer> handle)
    : fd_(std::move(fd)), handle_(std::move(handle)) {}

WavWriter::WavWriter(WavWriter&&) noexcept = default;
WavWriter& WavWriter::operator=(WavWriter&&) noexcept = default;
WavWriter::~WavWriter() = default;

WavWriter WavWriter::Create(const std::string& path, int sampleRate) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd.isOpen()) ThrowIoFailure(errno, FileAction::Create);
  WavWriter writer = OnDescriptor(fd.get(), sampleRate);
  writer.fd_ = std::move(fd);
  return writer;
}

WavWriter WavWriter::OnDescriptor(int fd, int sampleRate) {
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  errno = 0;
  SNDFILE* raw = Sndfile().openFd(fd, SFM_WRITE, &info, SF_FALSE);
  const int systemError = errno;
  if (raw == nullptr) {
    if (systemError != 0) ThrowIoFailure(systemError, FileAction::Create);
    throw IoFailure(ShortReason(Sndfile().strerror(nullptr), "Cannot write the sound file"),
                    EINVAL);
  }
  std::unique_ptr<sf_private_tag, Closer> handle(raw);
  // Samples past full scale are clipped, not wrapped around.
  Sndfile().command(handle.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
  // The empty UniqueFd marks the descriptor as the caller's: Close() then leaves it open. Create
  // puts its own in afterwards.
  return WavWriter(UniqueFd(), std::move(handle));
}

void WavWriter::Write(const float* samples, std::size_t count) {
  errno = 0;
  const sf_count_t written =
      Sndfile().writefFloat(handle_.get(), samples, static_cast<sf_count_t>(count));
  // One channel makes a frame one sample, so the counts compare directly. A short write may leave
  // errno at zero; EIO then stands in.
  if (written != static_cast<sf_count_t>(count)) {
    ThrowIoFailure(errno != 0 ? errno : EIO, FileAction::Write);
  }
}

void WavWriter::Close() {
  // Taken out of the member first, so a second Close() does nothing, even after one that threw.
  std::unique_ptr<sf_private_tag, Closer> handle = std::move(handle_);
  if (!handle) return;
  errno = 0;
  // release() keeps the deleter from closing the handle again. This comes before fd_ closes, since
  // libsndfile still writes the header through it.
  const int closeError = Sndfile().close(handle.release());
  const int systemError = errno;
  if (closeError != 0) ThrowIoFailure(systemError != 0 ? systemError : EIO, FileAction::Write);
  if (fd_.isOpen()) {
    const int error = fd_.close();
    if (error != 0) ThrowIoFailure(error, FileAction::Close);
  }
}

namespace {

struct ChannelReading {
  std::vector<Record> records;
  std::vector<Fault> faults;
  bool cancelled = false;
  double seconds = 0.0;
};

// Reads from where the file stands to its end, so a second pass needs Rewind() first. Progress is
// mapped onto this pass's part: from 1/3 with a share of 1/3, half the frames report 1/2.
ChannelReading DecodeChannel(SoundFile& file, const std::string& path, Channel channel,
                             const DecodeProgress& progress, double progressFrom,
                             double progressShare) {
  AudioDecoder decoder(file.sampleRate(), path);
  ChannelReading reading;
  std::vector<float> block;
  std::int64_t done = 0;
  for (;;) {
    file.Read(channel, kBlockFrames, block);
    if (block.empty()) break;
    decoder.Feed(block);
    done += static_cast<std::int64_t>(block.size());
    if (progress) {
      // The frame count is the header's word; min keeps the fraction at 1 if more frames turn up.
      const double fraction = std::min(1.0, static_cast<double>(done) / file.frames());
      if (!progress(progressFrom + progressShare * fraction)) {
        reading.cancelled = true;
        return reading;
      }
    }
  }
  decoder.Finish();
  reading.records = decoder.TakeRecords();
  // Only a file with channels to choose from names the one read.
  for (Record& record : reading.records) {
    record.origin.channel = file.channels() > 1 ? channel : Channel::Mix;
  }
  reading.faults = decoder.TakeFaults();
  reading.seconds = static_cast<double>(done) / file.sampleRate();
  if (file.endedEarly()) {
    reading.faults.push_back({AtRecordingTime(static_cast<double>(done) / file.sampleRate()),
                              "sound file ends early"});
  }
  return reading;
}

std::size_t GoodRecords(const ChannelReading& reading) {
  return static_cast<std::size_t>(std::count_if(reading.records.begin(), reading.records.end(),
                                                [](const Record& r) { return r.checksumGood; }));
}

// A good record of another channel that `kept` does not hold already: two
// channels may carry two different programs, and neither may be lost.
void AddOtherGoodRecords(const ChannelReading& other, std::vector<Record>& kept) {
  for (const Record& record : other.records) {
    if (!record.checksumGood) continue;
    const bool known = std::any_of(kept.begin(), kept.end(), [&](const Record& k) {
      // Damaged records in kept do not count as known. kept grows as the loop runs, so a record
      // both other channels hold is added once.
      return k.checksumGood && k.id == record.id && k.address == record.address &&
             k.data == record.data;
    });
    if (!known) kept.push_back(record);
  }
}

}  // namespace

RecordingReading DecodeSoundFile(const std::string& path, Channel channel, bool automatic,
                                 const DecodeProgress& progress) {
  SoundFile file = SoundFile::Open(path);
  const bool tryEachChannel = automatic && file.channels() > 1;
  const double share = tryEachChannel ? 1.0 / 3.0 : 1.0;
  // The first pass takes the channel asked for; with three passes it covers progress from 0 to
  // 1/3, left the next third and right the last.
  ChannelReading best = DecodeChannel(file, path, channel, progress, 0.0, share);
  Channel bestChannel = channel;
  // Each channel alone is always read too: one may hold a record the mix
  // drowns in the other's sound.
  std::vector<ChannelReading> others;
  if (tryEachChannel && !best.cancelled) {
    int tried = 1;
    for (const Channel alone : {Channel::Left, Channel::Right}) {
      file.Rewind();
      ChannelReading reading = DecodeChannel(file, path, alone, progress, tried * share, share);
      ++tried;
      if (reading.cancelled) {
        best = std::move(reading);
        break;
      }
      // A tie keeps the earlier reading: with 2 good records in the mix and 3 in left and right
      // each, left is kept.
      if (GoodRecords(reading) > GoodRecords(best)) {
        // After the swap, reading holds the loser, so others gets the former best and its good
        // records still count.
        std::swap(best, reading);
        bestChannel = alone;
      }
      others.push_back(std::move(reading));
    }
  }
  if (!best.cancelled) {
    // Appended behind the winner's records, so the list need not be in order of time.
    for (const ChannelReading& other : others) AddOtherGoodRecords(other, best.records);
  }
  RecordingReading result;
  result.file = path;
  result.seconds = best.seconds;
  result.records = std::move(best.records);
  // Faults come from the winning pass alone; bestChannel likewise names the winner, though added
  // records may come from other channels.
  result.faults = std::move(best.faults);
  result.channel = bestChannel;
  result.cancelled = best.cancelled;
  if (result.cancelled) {
    result.records.clear();
    result.faults.clear();
  }
  return result;
}

}  // namespace vellmor::tape
