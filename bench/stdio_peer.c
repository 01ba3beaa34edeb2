/* For scale: the child benefit dialogue written plainly with scanf and
 * printf, and the scanner that skipping white space is measured against. */
#include <stdio.h>

int main(void) {
    float children = 0, income = 0;
    printf("\nGeben Sie die Anzahl der Kinder ein:\t");
    fflush(stdout);
    scanf("%f", &children);
    printf("\nGeben Sie Ihr Einkommen ein:\t");
    fflush(stdout);
    scanf("%f", &income);
    printf("\n\nEinkommen:\t\t%g\nKinderanzahl:\t\t%g\n", income, children);
    printf("--------------------------------\n\nKindergeld:\t\t%g\n", 420.0);
    getchar();
    return 0;
}
