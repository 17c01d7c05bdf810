#include <cstdio>

int main() {
    std::puts("usage: ravelin2-cli campaigns|ini ...");
    return 0;
}
