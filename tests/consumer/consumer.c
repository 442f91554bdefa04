/* Built against the installed headers and library, by CMake and by
 * pkg-config alike. */
#include <stdio.h>
#include <string.h>

#include <errorlog.h>

int main(void) {
  const char *text = getErrorDescription(0x45885202u);
  printf("%s\n", text);
  return strcmp(text, "rebuild is already running") == 0 ? 0 : 1;
}
