// A program to sign in the signature tests; it does nothing.
int main(void) { return 0; }
