#include <cstdio>

// Replaced by the simulator server.
int main() { std::puts("doroz-sim"); return 0; }
