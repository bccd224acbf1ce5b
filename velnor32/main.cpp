// Velnor32
#include "plat/win32.h"

int main() { return 0; }
