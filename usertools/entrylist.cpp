#include "hostcfg/host_config.h"

int main() {
  LoadHostConfig(HostConfigVariant::kStandard);
  return 0;
}
