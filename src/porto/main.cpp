// porto: adds the postage to an order value and shows the invoice total.

#include "console.hpp"

namespace {

using rechner::Quantity;

// Below 100 the postage is 5.5, from 100 up to 200 it is 3, above that the
// order goes free. The number reader gives finite values and infinities,
// never a NaN, so every order value falls into one of the three: an
// infinite one too (-Infinity pays 5.5, Infinity nothing).
Quantity postage(Quantity order_value) {
    if (order_value < 100.0F) {
        return 5.5F;
    }
    if (order_value <= 200.0F) {
        return 3.0F;
    }
    return 0.0F;
}

}  // namespace

int main() {
    rechner::Console console("porto");
    Quantity order_value = 0;

    console.prompt("\nGeben Sie den Bestellwert ein:\t", order_value);

    const Quantity shipping = postage(order_value);
    const Quantity total = rechner::to_quantity(static_cast<double>(order_value) + shipping);

    console.text("\n\nBestellwert:\t\t");
    console.number(order_value);
    console.text("\nPorto:\t\t\t  ");
    console.number(shipping);
    console.line_end();
    console.rule_line();
    console.text("Rechnungsbetrag:\t");
    console.number(total);
    console.line_end();

    return console.finish();
}
