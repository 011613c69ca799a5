#include "app/app.hpp"

int main() {
    return nimbo::app::run();
}
