/* The start-up floor for `corvanectl validate` of a small template: a process
 * that starts, prints one line and exits. */
#include <stdio.h>

int main(void) {
  puts("template is valid");
  return 0;
}
