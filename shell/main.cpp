#include "shell/entry.h"

int main(int argc, char** argv)
{
    return RunShow(argc, argv);
}
