#pragma once
// What the menu tells of each state slot: whether it holds a state, when it was saved and a small
// picture of the screen as it was, kept as a PNG beside the slot's file.

#include <filesystem>
#include <string>
#include <vector>

#include "core/types.h"

struct FrameBuffer;

constexpr i32 THUMBNAIL_WIDTH = 128;

struct StateSlotInfo {
  bool used = false;
  // Local date and time of the save, "2026-12-30 23:10".
  std::string saved_at;
  // The slot's picture; empty when there is none.
  std::filesystem::path picture;
};

// pelkora_stateNN.png beside the slot's state file.
std::filesystem::path state_thumbnail_path(const std::filesystem::path& state_file);
StateSlotInfo state_slot_info(const std::filesystem::path& state_file);

// The picture shrunk to THUMBNAIL_WIDTH pixels across, each one the mean of the pixels it covers,
// as 0xFFRRGGBB pixels; empty when the frame holds no picture.
struct Thumbnail {
  i32 width = 0, height = 0;
  std::vector<u32> pixels;
};
Thumbnail thumbnail_of(const FrameBuffer* frame);
