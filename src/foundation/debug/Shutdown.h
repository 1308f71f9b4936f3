#pragma once
// The shutdown list: named procedures run once, last registered first, at the normal end and in
// the last-chance handler. Main thread only.

typedef void (*tShutdownProcedure)();

void AddShutdownProcedure(tShutdownProcedure procedure, const char* name);
void RunShutdownProcedures();
void Shutdown();
int GetShutdownProcedureCount();
