// Placeholder replaced by the gallery.
int main() { return 0; }
