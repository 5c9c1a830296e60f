#pragma once
// Giving freed memory back to the system. glibc keeps what a thread freed in that thread's
// arena, and returns it to the system only from the top of each heap: after a job, whose
// decoders, frames and models were spread over several threads' arenas, the window would
// keep hundreds of megabytes it no longer uses.

namespace kestrova::Memory {

// Caps the allocator at two arenas, however many threads allocate: a job's render and
// recognition threads each grew an arena of their own, which stayed mostly empty but resident
// after the job (in a window session 163 MB after one transcription, 47 MB with the cap).
// Before any thread is made: arenas already made stay.
void limitArenas() noexcept;

// Keeps what is freed (blocks of up to 32 MB, whole heaps too) in the arenas until
// giveBack(), for a piece of work that frees large blocks and then asks for as much again:
// reusing pages already mapped saves a fault for each 4 KB of fresh ones, which costs
// seconds per gigabyte on some virtual machines.
void keepFreed() noexcept;

// Returns the free pages of every arena to the system, and ends keepFreed() (the top of
// another thread's heap goes when a block is next freed there). Takes milliseconds; call it
// once a large piece of work has ended, never in a loop.
void giveBack() noexcept;

} // namespace kestrova::Memory
