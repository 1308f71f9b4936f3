/*
 * Hands the command line to WinMain and returns its result unchanged.
 */
#include "app/EntryRoutine.h"

int main(int argc, char** argv)
{
    return WinMain(argc, argv);
}
