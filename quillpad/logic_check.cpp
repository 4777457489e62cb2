// Links the logic library alone (see CMakeLists.txt): every logic object is
// part of this program, so a logic module that calls into the widgets or the
// forms leaves a symbol the link cannot resolve.
int main() { return 0; }
