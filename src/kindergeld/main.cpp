// kindergeld: works out the child benefit from the number of children and
// the income.

#include "console.hpp"

namespace {

using rechner::Quantity;

// Below the income threshold: 70 for the first child, 130 for the second,
// 220 for the third and 240 for every further one. From the threshold on:
// 70 for each of the first two children and 140 for every further one.
// The fixed amounts for one, two and three children are tests for equality,
// so fractional and negative numbers of children take the general formula.
// The sums are carried in double precision, in the order written.
double child_benefit(Quantity children, Quantity income) {
    const double k = children;
    if (income < 45000.0F) {
        if (children == 1.0F) {
            return 70.0;
        }
        if (children == 2.0F) {
            return 200.0;
        }
        if (children == 3.0F) {
            return 420.0;
        }
        return (k - 3.0) * 240.0 + 220.0 + 130.0 + 70.0;
    }
    if (children <= 2.0F) {
        return k * 70.0;
    }
    return (k - 2.0) * 140.0 + 70.0 + 70.0;
}

}  // namespace

int main() {
    rechner::Console console("kindergeld");
    Quantity children = 0;
    Quantity income = 0;

    console.prompt("\nGeben Sie die Anzahl der Kinder ein:\t", children);
    console.prompt("\nGeben Sie Ihr Einkommen ein:\t", income);

    if (children == 0.0F) {
        console.text("\n\nWenn Sie keine Kinder haben,\ndann erhalten Sie auch kein Kindergeld!!!");
    } else {
        const Quantity benefit = rechner::to_quantity(child_benefit(children, income));
        console.text("\n\nEinkommen:\t\t");
        console.number(income);
        console.text("\nKinderanzahl:\t\t");
        console.number(children);
        console.line_end();
        console.rule_line();
        console.text("Kindergeld:\t\t");
        console.number(benefit);
        console.line_end();
    }

    return console.finish();
}
