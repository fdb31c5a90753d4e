// Distances from the matrix logarithm of a divergence matrix and from the
// equation solver.
#include <cmath>

#include "src/common/distance/distance_calc.h"
#include "src/common/distance/distance_passes.h"

double calcLogDetDist(double** F, int n) {
    (void)F;
    (void)n;
    return -1.0; // stand-in: waits for the LU factorisation of the numerical library
}

double calcK3PDistTiTv(double**, int, DCalcData*) {
    return -1.0; // stand-in: waits for the matrix logarithm
}

double calcModelDistance(double**, uint32_t, int, DCalcData*) {
    return -1.0; // stand-in: waits for the matrix logarithm and the equation solver
}
