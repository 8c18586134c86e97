#pragma once
// In-memory snapshots of a whole machine, for rewind and run-ahead: the same per-device state lists
// as a state file, kept as a stack from the oldest to the newest. The large fields (main memory,
// video memory, the composed picture, floppy images) live once in a shadow copy of the newest
// snapshot; each snapshot keeps only the pages that changed since the one before it, as they were
// before, so that stepping back costs the pages that changed. The frame buffer's pixels are not
// kept: the next picture converted rebuilds them.

#include <cstddef>

struct Machine;
struct SnapshotStack;

SnapshotStack* snapshot_stack_create(Machine* machine);
void snapshot_stack_destroy(SnapshotStack* stack);
// Takes a snapshot of the machine as it is now, between frames; false when memory runs out, and
// then the stack is empty.
bool snapshot_take(SnapshotStack* stack);
// Puts the machine back exactly as at the newest snapshot; false when there is none.
bool snapshot_restore(SnapshotStack* stack);
// Forgets the newest snapshot, so that the one before it is the newest.
void snapshot_drop_newest(SnapshotStack* stack);
// Forgets the oldest snapshot, to make room.
void snapshot_drop_oldest(SnapshotStack* stack);
void snapshot_clear(SnapshotStack* stack);
size_t snapshot_count(const SnapshotStack* stack);
// What the snapshots hold beyond the shadow copy of the newest.
size_t snapshot_bytes(const SnapshotStack* stack);
// The shadow copy's size, held while any snapshot is.
size_t snapshot_shadow_bytes(const SnapshotStack* stack);
