/* A small shared library that the call-bridge tests load with dlopen.
   Its exports cover each way the bridge looks a name up: as given, in the
   stdcall-decorated form (which ELF spells without the "@N" part) and with
   the "A" suffix. */
#include <stdint.h>
#include <string.h>

int Plain(int a, int b) {
    return a * 10 + b;
}

/* Found for the declaration "Decorated" with two arguments ("_Decorated@8"). */
int _Decorated(int a, int b) {
    return a - b;
}

/* Found for "ShellThing" with "wppppi" after the plain and decorated names. */
int ShellThingA(uint32_t wnd, const char *a, const char *b, const char *c, const char *d, int n) {
    return (int)wnd * 1000 + (int)(strlen(a) + strlen(b) + strlen(c) + strlen(d)) * 10 + n;
}

/* Declared as "CreateShortcut@12" by its callers. */
int CreateShortcut(const char *target, const char *link, const char *description) {
    return target && link && description && strcmp(target, link) != 0;
}

int InitOle2(void) {
    return 42;
}

/* Twelve arguments: the later ones travel on the stack. */
long Weighted12(long a1, long a2, long a3, long a4, long a5, long a6, long a7, long a8, long a9,
                long a10, long a11, long a12) {
    return a1 + 2 * a2 + 3 * a3 + 4 * a4 + 5 * a5 + 6 * a6 + 7 * a7 + 8 * a8 + 9 * a9 + 10 * a10 +
           11 * a11 + 12 * a12;
}
