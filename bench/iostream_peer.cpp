// For scale: the same dialogue with iostreams.
#include <iostream>

int main() {
    float children = 0, income = 0;
    std::cout << "\nGeben Sie die Anzahl der Kinder ein:\t";
    // cin is tied to cout, so the read itself flushes the prompt, which has no endl.
    std::cin >> children;
    std::cout << "\nGeben Sie Ihr Einkommen ein:\t";
    std::cin >> income;
    std::cout << "\n\nEinkommen:\t\t" << income << "\nKinderanzahl:\t\t" << children << std::endl;
    std::cout << "--------------------------------" << std::endl << std::endl;
    std::cout << "Kindergeld:\t\t" << 420.0F << std::endl;
    // Usually takes the line feed left behind the income, so it returns without waiting.
    std::cin.get();
    return 0;
}
