// verbrauch: works out the average fuel consumption in litres per 100 km
// from the distance driven and the litres used.

#include "console.hpp"

int main() {
    using rechner::Quantity;

    rechner::Console console("verbrauch");
    Quantity kilometres = 0;
    Quantity litres = 0;

    console.prompt("\nGeben Sie die gefahrenen Kilometer ein:\t", kilometres);
    console.prompt("\nWieviel Liter Benzin haben Sie verbraucht?\t", litres);

    if (kilometres <= 0.0F) {
        console.text("\n\nSehr witzig - Sie sind gar nicht gefahren?!");
    } else {
        // Division first, then the multiplication, both in double precision.
        const Quantity consumption =
            rechner::to_quantity(static_cast<double>(litres) / kilometres * 100.0);
        console.text("\n\nZuruechgelegte Kilometer:\t\t");
        console.number(kilometres);
        console.text("\nBenzinverbrauch in Litern:\t\t");
        console.number(litres);
        console.line_end();
        console.rule_line();
        console.text("Durchschnittlicher Verbrauch auf 100 km:\t");
        console.number(consumption);
        console.line_end();
    }

    return console.finish();
}
