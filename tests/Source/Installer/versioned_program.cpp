// A program that only carries a version block (or none): what the installer reads
// file versions from.
int main() { return 0; }
