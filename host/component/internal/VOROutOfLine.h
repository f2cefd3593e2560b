#ifndef VOROutOfLine_h
#define VOROutOfLine_h

// Host-internal. The rare or slow part of a frequent call, kept apart from it: the frequent path
// (a refusal, a count that does not reach zero, an append into room already there) then costs
// only what it does, and callers inline nothing they seldom run.
#define VOR_OUT_OF_LINE __attribute__((noinline))
// The same for a part that almost never runs, placed with the code that seldom runs.
#define VOR_RARELY_RUN __attribute__((noinline, cold))

#endif
