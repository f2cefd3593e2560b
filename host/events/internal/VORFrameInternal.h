#ifndef VORFrameInternal_h
#define VORFrameInternal_h

namespace vor_internal {

// Ends every subscription still open (silently: whoever held it is being reset too) and starts
// subscription ids again from 1. Called by VORHost::Reset after the engine has destroyed its
// commands and editors, so that only subscriptions of objects the host does not own remain.
void ResetFrame();

}  // namespace vor_internal

#endif
