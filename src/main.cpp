#include "lib/app.hpp"

int main() { return nimbo::lib::run(); }
