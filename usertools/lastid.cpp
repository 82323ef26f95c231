#include "hostcfg/host_config.h"

int main() {
  LoadHostConfig(HostConfigVariant::kShortDefine);
  return 0;
}
