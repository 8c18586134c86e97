#pragma once
// Writing what the machine produced: the visible picture as PNG, the sound as WAV.

#include <cstdio>
#include <string>

#include "core/types.h"

struct FrameBuffer;
struct StereoFrame16;

// The visible `width` x `height` part of the FrameBuffer as an 8-bit RGB PNG.
bool png_write_frame(const std::string& path, const FrameBuffer& frame, std::string& error);

// A 48000 Hz 16-bit stereo PCM file, written as the run goes; the sizes are filled in at the end.
struct WavFile {
  std::FILE* file = nullptr;
  std::string path;
  u64 frames = 0;
};

bool wav_open(WavFile& wav, const std::string& path, std::string& error);
bool wav_append(WavFile& wav, const StereoFrame16* frames, size_t count, std::string& error);
// Fills in the header's sizes and closes the file.
bool wav_close(WavFile& wav, std::string& error);
