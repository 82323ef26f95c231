/*
 * Holds the one MaintState instance that the filemaint operations share.
 */
#include "filemaint/state.h"

MaintState g_maint;
