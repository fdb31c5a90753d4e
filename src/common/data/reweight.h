// Reweighting characters (Reweight).
#pragma once

// Command handlers.
int doReweightCmd();
