// Hashing tags that come from the input.
//
// A polynomial hash modulo the prime 2^61 - 1 whose base is drawn once per process: a file
// cannot be made so that many of its tags collide, as it can for any fixed hash, which would
// turn every table look-up into a walk through all of them. Whoever hashes is given the base;
// tests give 1, under which tags made of the same bytes in another order collide.
#pragma once

#include <cstdint>

// The base drawn for this process: at least 256, below the prime.
uint64_t ProcessTagHashBase();

// The hash of a text that continues one with the given hash (0 for a text of its own).
uint64_t HashTagBytes(uint64_t base, uint64_t hash, const char* text, int64_t length);
// The hash of a tag as a key of its own, seven bytes a step, its bits mixed: for tags that are
// never joined, where it costs a seventh of HashTagBytes.
uint64_t HashTag(uint64_t base, const char* text, int64_t length);
// The hash of a text followed by a tag of this length and hash.
uint64_t HashFollowedBy(uint64_t base, uint64_t hash, int64_t length, uint64_t tagHash);
