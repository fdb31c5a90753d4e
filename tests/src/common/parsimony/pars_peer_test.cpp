// Lengths, consistency and retention indices of fixed trees on public data,
// against values recorded once from established programs (which need not be
// installed to run these tests):
//   R 4.2.2 with phangorn 2.11.1: parsimony() (Fitch), sankoff() with the
//     cost |i - j| (ordered characters), CI(), RI();
//   PHYLIP 3.697 dnapars in user-tree mode (Debian package phylip).
// Conventions: phangorn reads gaps and ambiguity codes as uncertainty, as
// this program does under gapMode=missing and msTaxa=uncertain; dnapars
// scores a gap as a fifth state, as this program does under gapMode=newState.
#include "tests/src/common/parsimony/pars_fixture.h"

#include "src/common/parsimony/pars_bounds.h"
#include "test_paths.h"

namespace {

using pars_test::dataBlockOfFile;
using pars_test::parentsFromNewick;
using pars_test::ParsTest;

constexpr const char* kReplicaseTrees[] = {
    "((((((((FR,MS2),GA),SP),NL95),M11),MX1),QB),PP7);",
    "((FR,MS2),(GA,SP),((NL95,M11),(MX1,(QB,PP7))));",
};

TEST_F(ParsTest, ReplicaseLengthsAndIndicesMatchPeers) {
    const std::string block = dataBlockOfFile(VORN_TEST_DATA_DIR "/parsimony/replicase.nex");
    ASSERT_FALSE(block.empty());
    const struct {
        int gapMode;
        double lengths[2];
        double ci[2], ri[2]; // phangorn only (gaps as missing)
    } cases[] = {
        // phangorn 2.11.1: parsimony() 1423, 1571; CI() 0.6725228, 0.6091661;
        // RI() 0.5073996, 0.3509514.
        {kGapModeMissing, {1423, 1571}, {0.6725228, 0.6091661}, {0.5073996, 0.3509514}},
        // dnapars 3.697, user trees: 1451.000, 1607.000 steps.
        {kGapModeNewState, {1451, 1607}, {-1, -1}, {-1, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gapMode);
        pars.gapMode = c.gapMode;
        load(block);
        ASSERT_TRUE(prepare());
        for (int t = 0; t < 2; t++) {
            SCOPED_TRACE(kReplicaseTrees[t]);
            const double len = length(parentsFromNewick(kReplicaseTrees[t]));
            EXPECT_EQ(len, c.lengths[t]);
            if (c.ci[t] < 0) continue;
            ASSERT_EQ(calcLengthBounds(data(), false), 0);
            EXPECT_NEAR(pd()->sumMinSteps / len, c.ci[t], 5e-7);
            EXPECT_NEAR((pd()->sumMaxSteps - len) / (pd()->sumMaxSteps - pd()->sumMinSteps), c.ri[t], 5e-7);
        }
        freeParsData(data());
    }
    pars.gapMode = kGapModeMissing;
}

// The morphological example: unordered (Fitch) and ordered (Wagner, which
// equals Sankoff with the cost |i - j|) lengths, with polymorphic and
// uncertain cells read as uncertainty.
TEST_F(ParsTest, MorphologyLengthsMatchPeers) {
    const std::string block = dataBlockOfFile(VORN_TEST_DATA_DIR "/parsimony/morphology.nex");
    ASSERT_FALSE(block.empty());
    const struct {
        const char* tree;
        double fitch, ordered; // phangorn 2.11.1: parsimony(), sankoff(cost = |i - j|)
    } cases[] = {
        {"(((((((Outgroup,Taxon_A),Taxon_B),Taxon_C),Taxon_D),Taxon_E),Taxon_F),Taxon_G);", 26, 27},
        {"((Outgroup,Taxon_E,Taxon_F),((Taxon_A,Taxon_B),(Taxon_C,(Taxon_D,Taxon_G))));", 17, 21},
    };
    load(block);
    ASSERT_TRUE(prepare());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tree);
        EXPECT_EQ(length(parentsFromNewick(c.tree)), c.fitch);
    }
    ASSERT_EQ(ctype("ord: all;"), 0) << output();
    ASSERT_TRUE(prepare());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tree);
        EXPECT_EQ(length(parentsFromNewick(c.tree)), c.ordered);
    }
}

// Above 64 taxa the star tree of the maximum lengths has a node of more than
// 64 branches.  The avian ovomucoid protein matrix (89 taxa; its gaps read as
// missing, as this program reads them by default) on a neighbour-joining
// tree and a parsimony tree, recorded once from R 4.2.2 with phangorn
// 2.11.1 (gaps given as "?"): parsimony() 520 and 497; CI() 0.4788461538
// and 0.5010060362; RI() 0.7376573088 and 0.7599225557; the sums of the
// per-site bounds behind them, lowerBound() 249 and upperBound() 1282.
constexpr const char* kAvianTrees[] = {
    "(((Argusianus_argus_argus,Pavo_cristatus),Afropavo_congensis),((((((((Phasianus_colchicus,Syrmaticus"
    "_reevesii),Syrmaticus_ellioti),Chrysolophus_amherstiae),Perdix_perdix),(((Lophura_edwardsi,Lophura_i"
    "gnita),Crossoptilon_auritum),Bonasa_umbellus)),((Tragopan_satyra,Tragopan_temmincki),Tympanuchus_cup"
    "ido)),((Numida_meleagris,Acryllium_vulturinum),Lophophorus_impejanus)),Meleagris_gallopavo),(((((((("
    "((((((((((((Spheniscus_humboldti,Anhinga_novaehollandeae),Pygoscelis_adeliae_y),Pygoscelis_adeliae_f"
    "),(Phalacrocorax_sulcirostris,Nycticorax_nycticorax)),(Vanellus_spinosus,Larus_rudibundus)),((Grus_c"
    "arunculatus,Grus_vipio),Anthropoides_virgo)),(Fulica_atra,Gallirallus_australis)),Podargus_strigoide"
    "s),(((Rhea_americana,Pterocnemia_pennata),(Casuarius_casuarius,Dromaius_novaehollandiae)),Struthio_c"
    "amelus)),Dacelo_novaeguineae),(Geococcyx_californianus,Carpococcyx_renauldi)),(Nothoprocta_cinerasce"
    "ns,Eudromia_elegans)),(Megapodius_freycinet,Leipoa_ocellata)),((Ortalis_vetula,Penelope_jacquacu),Pe"
    "nelope_superciliaris)),((((((Goose,Anser_indicus),Branta_canadensis),Cygnus_atratus),((Duck,Anas_pla"
    "tyrhynchos),Chloephaga_picta)),(Coscoroba_coscoroba,Cereopsis_novaehollandiae)),((((Dendrocygna_arcu"
    "ata,Dendrocygna_viduata),Dendrocygna_autumnalis),(Dendrocygna_eytoni_d,Dendrocygna_eytoni_e)),(Chaun"
    "a_chavaria,Anseranas_semipalmata)))),Arborophilia_torqueola),((((Francolinus_coqui_v,Francolinus_coq"
    "ui_a),Francolinus_afer),Francolinus_erckelii),Polyplectron_bicalcaratum)),((((Gallus_gallus,Grey_jun"
    "gle_fowl),Francolinus_pondicerianus),((Francolinus_francolinus_a,Francolinus_francolinus_v),Bambusic"
    "ola_thoracica)),(((Coturnix_coturnix_japonica_1,Coturnix_coturnix_japonica_2),Coturnix_delegorguei),"
    "Turnix_sylvatica))),(((((Callipepla_squamata_n,Callipepla_squamata_s),Oreortyx_pictus),Lophortyx_cal"
    "ifornicus),Colinus_virginianus),(Cyrtonyx_montezumae_l,Cyrtonyx_montezumae_s))),(Alectoris_chukar,Al"
    "ectoris_rufa)));",
    "((Meleagris_gallopavo,(((Gallus_gallus,Grey_jungle_fowl),(((Francolinus_francolinus_a,Francolinus_fr"
    "ancolinus_v),Bambusicola_thoracica),Francolinus_pondicerianus)),(Alectoris_chukar,Alectoris_rufa))),"
    "(((((((((((((((Phasianus_colchicus,Syrmaticus_reevesii),Chrysolophus_amherstiae),Syrmaticus_ellioti)"
    ",Crossoptilon_auritum),Lophura_edwardsi),Lophura_ignita),(((Coturnix_delegorguei,Coturnix_coturnix_j"
    "aponica_2),Coturnix_coturnix_japonica_1),Turnix_sylvatica)),Bonasa_umbellus),((((((Callipepla_squama"
    "ta_s,Callipepla_squamata_n),Lophortyx_californicus),Oreortyx_pictus),Colinus_virginianus),(Cyrtonyx_"
    "montezumae_l,Cyrtonyx_montezumae_s)),(((((Duck,Anas_platyrhynchos),Chloephaga_picta),(Coscoroba_cosc"
    "oroba,Cereopsis_novaehollandiae)),((((((Dendrocygna_arcuata,Dendrocygna_viduata),(Dendrocygna_eytoni"
    "_d,Dendrocygna_eytoni_e)),Dendrocygna_autumnalis),((((((((((Phalacrocorax_sulcirostris,Nycticorax_ny"
    "cticorax),Spheniscus_humboldti),Anhinga_novaehollandeae),((Vanellus_spinosus,Larus_rudibundus),((Geo"
    "coccyx_californianus,Carpococcyx_renauldi),Podargus_strigoides))),((Fulica_atra,Gallirallus_australi"
    "s),((Grus_carunculatus,Grus_vipio),Anthropoides_virgo))),Pygoscelis_adeliae_y),Pygoscelis_adeliae_f)"
    ",(((Rhea_americana,Pterocnemia_pennata),(Casuarius_casuarius,Dromaius_novaehollandiae)),Struthio_cam"
    "elus)),Dacelo_novaeguineae),(((((Ortalis_vetula,Penelope_jacquacu),Penelope_superciliaris),(Megapodi"
    "us_freycinet,Leipoa_ocellata)),Chauna_chavaria),((Nothoprocta_cinerascens,Eudromia_elegans),Anserana"
    "s_semipalmata)))),(Goose,Anser_indicus)),Branta_canadensis)),Cygnus_atratus))),Perdix_perdix),(Tympa"
    "nuchus_cupido,Tragopan_satyra)),Tragopan_temmincki),((Argusianus_argus_argus,Pavo_cristatus),(Polypl"
    "ectron_bicalcaratum,Afropavo_congensis))),(Numida_meleagris,Acryllium_vulturinum)),((((Francolinus_c"
    "oqui_v,Francolinus_coqui_a),Francolinus_afer),Francolinus_erckelii),Arborophilia_torqueola)),Lophoph"
    "orus_impejanus);",
};

TEST_F(ParsTest, AvianOvomucoidIndicesMatchPhangornAboveSixtyFourTaxa) {
    const std::string block = dataBlockOfFile(VORN_TEST_DATA_DIR "/../../examples/avian_ovomucoids.nex");
    ASSERT_FALSE(block.empty());
    load(block);
    ASSERT_EQ(data()->nActive, 89u);
    ASSERT_TRUE(prepare());
    ASSERT_EQ(calcLengthBounds(data(), false), 0);
    EXPECT_EQ(pd()->sumMinSteps, 249);
    EXPECT_EQ(pd()->sumMaxSteps, 1282);
    const struct {
        double length, ci, ri;
    } expected[] = {{520, 0.4788461538, 0.7376573088}, {497, 0.5010060362, 0.7599225557}};
    for (int t = 0; t < 2; t++) {
        SCOPED_TRACE(t);
        const double len = length(parentsFromNewick(kAvianTrees[t]));
        EXPECT_EQ(len, expected[t].length);
        EXPECT_NEAR(pd()->sumMinSteps / len, expected[t].ci, 5e-10);
        EXPECT_NEAR((pd()->sumMaxSteps - len) / (pd()->sumMaxSteps - pd()->sumMinSteps), expected[t].ri,
                    5e-10);
    }
}

} // namespace
