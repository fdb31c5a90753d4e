// Maximum-likelihood distances: the distance of a taxon pair is the length
// of the only edge of the two-taxon tree that maximises the likelihood of
// the pair's data under the current likelihood model.
//
// The site patterns of the data set are reduced to the distinct pairs of
// data codes of the two taxa (weights summed); the likelihood of the edge
// is then sum over code pairs (c1, c2) of w * ln( sum_q p_q sum_{x in c1}
// sum_{y in c2} pi_x P_xy(r_q t) ), plus the invariable-site part
// pinv * sum of pi over the states both codes allow.  Under a gamma shape
// the distance integrates over continuously gamma-distributed rates (the
// model's exponential becomes the moment-generating function of the
// distribution), unless the distances serve as starting lengths of a
// likelihood run, which uses the run's rate categories.
#pragma once

#include <cstdint>
#include <vector>

struct DataInfo;
struct DMatrix;
struct Model;
struct ModelGroup;

// ((alpha - x) / alpha)^(-alpha) with alpha the gamma shape of the first
// model, 0 when (alpha - x) / alpha <= 0: the moment-generating function of
// a gamma distribution with mean 1 (e^x when the model has no shape).
double mgfGammaMLDist(double x);

// The pair patterns of two taxa (rows of the group's compressed patterns;
// a negative index is a taxon missing everywhere): the distinct code pairs
// in order of first appearance and their summed weights.
struct MLDistPair {
    std::vector<uint8_t> code1, code2;
    std::vector<double> weight;
};
void initForMLDistPair(int i, int j, const ModelGroup* group, MLDistPair* pair);

// -lnL of the two-taxon tree with edge length t; continuousGamma: one
// category through the model's exponential slot (set by the caller).
double pairNegLnL(const MLDistPair& pair, const Model* model, const ModelGroup* group, double t,
                  bool continuousGamma);

// calcMLDistances, which the distance calculation calls, is declared in
// src/common/data/engine_calls.h.
// The same with the run as it is prepared (a run for trees: its patterns
// and model), without the diagonal and the rule for undefined distances.
int fillMLDistances(DataInfo* data, bool forLikelihood, DMatrix* dm);
