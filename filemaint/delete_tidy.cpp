#include "filemaint/operations.h"

// Placeholder until delete and tidy is in place.
void DeleteAndTidy() {}
