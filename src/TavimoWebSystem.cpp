// Entry point: the start-up sequence of the server.
int main() { return 0; }
