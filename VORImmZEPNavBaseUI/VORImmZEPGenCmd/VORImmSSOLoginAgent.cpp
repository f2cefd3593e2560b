/*
 * Builds and destroys a dialog agent that adds nothing to VORDialogAgent.
 */
#include "VORImmSSOLoginAgent.h"

VORImmSSOLoginAgent::VORImmSSOLoginAgent() : VORDialogAgent() {}

VORImmSSOLoginAgent::~VORImmSSOLoginAgent() {}
