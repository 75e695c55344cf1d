// A program that cannot start without its library: the dynamic loader refuses it when the library
// is not in `lib/` beside it. It stands in for a new version whose folder lacks a library.
int stub_library_answer();

int main() { return stub_library_answer(); }
