// Links one room whole with only the rooms it names: its build fails on a call into any other.
int main() {
    return 0;
}
