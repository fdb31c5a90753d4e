// Codon frequency estimates (ModProject).
#pragma once

// Command handlers.
int doModProjectCmd();
