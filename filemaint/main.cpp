// filemaint: file-board maintenance (delete and tidy, move, review).
#include "hostcfg/host_config.h"

int main() {
  LoadHostConfig(HostConfigVariant::kWithoutDbso);
  return 0;
}
