#include "filemaint/operations.h"

// Placeholder until the move is in place.
void MoveEntry() {}
