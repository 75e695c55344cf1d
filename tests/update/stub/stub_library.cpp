// The library that quorvia-stub-needs-library needs; update packages in the tests leave it out.
int stub_library_answer() { return 0; }
