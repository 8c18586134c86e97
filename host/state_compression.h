#pragma once
// State files are kept compressed with zstd: a machine's state is mostly zeros. Files written
// before that hold the state's bytes as they are, and still load; zstd's magic tells them apart.

#include <span>
#include <vector>

#include "core/types.h"

bool is_zstd_frame(std::span<const u8> bytes);
// Empty when the state could not be compressed.
std::vector<u8> state_compress(std::span<const u8> state);
// The state a file holds: a zstd file expanded, whole and to at most `limit` bytes, any other
// taken as it is. False, with `state` left empty, when a zstd file is damaged or expands beyond
// the limit.
bool state_expand(std::span<const u8> file, u64 limit, std::vector<u8>& state);
// As many of the first bytes of the state as `head` holds, from the start of a zstd file; the
// count of bytes it could give.
size_t state_expand_head(std::span<const u8> file_start, std::span<u8> head);
