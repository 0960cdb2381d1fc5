// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include <QString>

#include "sound_file.h"

class QWidget;

namespace vellmor::window {

// Reads a recording's records, reporting its progress; the window's own is
// DecodeSoundFile on the mixed channels (each alone when the mix fails).
using RecordingDecoder =
    std::function<tape::RecordingReading(const std::string& path, const tape::DecodeProgress& progress)>;
[[nodiscard]] RecordingDecoder StandardRecordingDecoder();

// Decodes a recording in a worker thread while the window's event loop goes
// on, so that the window stays responsive. A progress dialog with Cancel
// shows once the decoding has taken `showAfter`. Nothing when the user
// cancelled; throws IoFailure as the decoder does.
[[nodiscard]] std::optional<tape::RecordingReading> DecodeWithProgress(
    QWidget* parent, const RecordingDecoder& decoder, const std::string& path,
    const QString& shownName, std::chrono::milliseconds showAfter);

}  // namespace vellmor::window
