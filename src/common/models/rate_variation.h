// Among-site rate variation: the rate-information record of a model (equal
// rates, discrete gamma categories at their means or medians, a proportion of
// invariable sites outside the categories or as a category of its own, site-
// specific rate classes), the discretisation of the gamma distribution, the
// normalisation of site-specific rates, generalised Laguerre quadrature, and
// the sum of a pattern's likelihood with its invariable-site likelihood.
//
// Category rates have mean 1 over all sites: sum probs[q] * rates[q] = 1 with
// invariable sites at rate 0.  With invariable sites outside the categories
// (compact storage) the category probabilities sum to 1 - pinv and the
// evaluators add pinv * (sum of the frequencies of the pattern's possible
// constant states) to each pattern's likelihood.
#pragma once

#include <cstdint>

struct Model;
struct DataInfo;

// Flags of MLRateInfo.
constexpr uint32_t kRateGamma = 0x1;
constexpr uint32_t kRateInvar = 0x2;
constexpr uint32_t kRateInvarCategory = 0x4; // invariable sites are category 0, rate 0
constexpr uint32_t kRateSiteSpecific = 0x8;
constexpr uint32_t kRateMedian = 0x10; // category rates at the medians (else the means)
constexpr uint32_t kRateSingleCategory = 0x20;

// Shape at or above which the gamma categories all get the same rate.
constexpr double kGammaShapeEqualRates = 500.0;
// Smallest shape computed; smaller shapes are computed as this one.
constexpr double kGammaShapeMin = 1e-4;

struct MLRateInfo {
    double* rates;         // [nRates] rate of each category or site-specific class
    double* probs;         // [nRates] probability of each category; 1 for every class
    double** catByPatt;    // nCategs x patterns big matrix of the reconstruction; freed here only
    double* classWts;      // [nRates] site-specific: total character weight of each class
    int32_t* classSubset;  // [nRates] site-specific by partition: subset of each class
    uint32_t* classOfChar; // [characters] site-specific: class of every character
    double shape;          // gamma shape the categories were computed for
    double pinv;           // proportion of invariable sites they were computed for
    uint32_t nRates;
    uint32_t nCategs; // categories the kernels loop over
    uint32_t flags;
    uint32_t nCatByPattCols; // patterns of catByPatt (0 when absent)
    uint32_t nChars;         // entries of classOfChar
};

// A zero-filled record with rates and probs (and, with kRateSiteSpecific,
// the class arrays over nChars characters).  Invariable sites as their own
// category add one to both counts; the gamma flag is dropped for a single
// category unless a single category was requested.  Null on memory failure.
MLRateInfo* createMLRateInfo(uint32_t nRates, uint32_t nCategs, uint32_t flags, uint32_t nChars = 0);
MLRateInfo* destroyMLRateInfo(MLRateInfo* info); // null accepted; returns null

uint32_t numRatesForModel(const Model* model);           // nRates, 1 without a record
uint32_t numRateCategsForModel(const Model* model);      // nCategs, 1 without a record
uint32_t* getSiteRateCategsForModel(const Model* model); // classOfChar or null

// Replaces the model's record from its settings (shape, pinv, ncat, repRate
// and, from the settings, invarSiteMem).  singleCategory asks for one
// category even under gamma.  0, 1 on memory or distribution failure (the
// model is left without a record), or initMLSiteSpecificRates' result.
int initRatesForModel(Model* model, bool singleCategory);

// Fills rates and probs of the record for pinv and shape (see the header
// comment); with print and more than one category prints the table of cut-
// points and rates.  0, or 1 when the cut-point array cannot be allocated.
int initRateDistribution(double pinv, double shape, bool print, MLRateInfo* info);

// k gamma categories from index 0 with pinv given directly: probabilities
// max(1e-10, 1 - pinv) / k, rates at the means (or medians) scaled to mean
// 1 / (1 - pinv).  cuts, when not null, receives the lower cut-point of every
// category (mean cut-points also when medians are asked for).
void discretizeGammaDistrib(double shape, double pinv, uint32_t k, bool median, double* rates, double* probs,
                            double* cuts);

// Multiplies every class rate of the model's site-specific record by
// (sum of class weights) / (sum of rate * class weight).
void normalizeSiteRates(Model* model);

// Generalised Laguerre quadrature of a gamma distribution with the shape and
// mean 1: k points (rates) and weights.  0, or 1 on memory failure.
int initLaguerreCat(uint32_t k, double shape, double* rates, double* weights);

// Site-specific rate classes of the model from its rate set or partition over
// the data set.  0 or 1.
int initMLSiteSpecificRates(Model* model, DataInfo* data);

// Copies the rate settings (rates, shape, pinv, ncat, repRate, site-rate
// partition or rate set) into the model and checks them: 0; 1 after an error
// was reported (no partition, no rate set, a partition changed since the
// previous estimates); 2 when the user declined to exclude characters of
// rate 0; or the result of the data preparation that follows excluding them.
int initRateModelSettings(Model* model, DataInfo* data);

// The likelihood of one pattern with its invariable-site likelihood added.
// On entry *like is the pattern's likelihood in the rescaled domain and
// *lnScale its log rescaler (the true likelihood is *like * e^*lnScale);
// invar is the invariable-site likelihood on the true scale (0: nothing is
// added).  On return *like * e^*lnScale is the sum.  When the sum is too
// large to be held at the old rescaler it is carried by a new one (*like
// becomes 1), and the result is the factor by which the pattern's derivative
// sums must be multiplied to stay in the domain of *like; otherwise the result
// is 1.  Nothing overflows: the sum is formed in the log domain when
// e^-lnScale would, and the rescaler moves when the sum itself would.
double addInvarSiteLike(double* like, double* lnScale, double invar);
