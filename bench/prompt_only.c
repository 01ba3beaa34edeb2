/* The floor of the browser page: a program that writes one prompt and then
 * waits for input, as each calculator does first, and nothing else. */
#include <unistd.h>

int main(void) {
    static const char prompt[] = "\nGeben Sie den Bestellwert ein:\t";
    char c;
    if (write(1, prompt, sizeof prompt - 1) < 0 || read(0, &c, 1) < 0) {
        return 1;
    }
    return 0;
}
