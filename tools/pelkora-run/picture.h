#pragma once
// Writing what the machine produced: the visible picture as PNG, the sound as WAV. Both go
// through the file-access layer, so neither ever replaces one of the run's inputs.

#include <string>

#include "core/types.h"
#include "host/file_access.h"

struct FrameBuffer;
struct StereoFrame16;

// The visible `width` x `height` part of the FrameBuffer as an 8-bit RGB PNG.
bool png_write_frame(const std::string& path, const FrameBuffer& frame, const ProtectedFiles& protect,
                     std::string& error);

// A 48000 Hz 16-bit stereo PCM file, written as the run goes into a new file beside the target;
// the sizes are filled in at the end, and only then does it take the target's place.
struct WavFile {
  OutputFile file;
  u64 frames = 0;
};

bool wav_open(WavFile& wav, const std::string& path, const ProtectedFiles& protect, std::string& error);
bool wav_append(WavFile& wav, const StereoFrame16* frames, size_t count, std::string& error);
// Fills in the header's sizes and puts the file in place; nothing to do when it was not opened.
bool wav_close(WavFile& wav, std::string& error);
