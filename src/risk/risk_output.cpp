// The risk report as JSON and as one screen of plain text.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "planfile/plan_fields.h"
#include "planning/number_forms.h"
#include "risk/quantile_sketch.h"
#include "risk/risk_report.h"

namespace zor::risk {

namespace {

using Json = nlohmann::ordered_json;
using planning::chance_text;
// A whole amount with thousands separators: 12,345.
std::string amount_text(double value) { return planning::whole_units(value); }

// Anything but lognormal reads as "historical" here, and the two functions below fall back in the
// same way, so a further enumerator needs a case of its own.
const char* mode_name(MarketMode mode) { return mode == MarketMode::lognormal ? "lognormal" : "historical"; }
const char* mean_name(MeanSource mean) { return mean == MeanSource::plan ? "plan" : "capital_markets"; }
const char* set_name(CapitalMarketSet set) { return set == CapitalMarketSet::outlook ? "outlook" : "history"; }

// A share of a mix in percent, as the plan file writes it.
double percent(double share) { return std::round(share * 1e10) / 1e8; }

// The shares are fractions. percent() keeps eight decimals of the percentage, which drops the
// binary tail of the product: 0.07 gives 7, where 0.07 * 100 gives 7.000000000000001.
Json mix_json(const AssetMix& mix) {
  return Json{{"stocks", percent(mix.stocks)}, {"bonds", percent(mix.bonds)}, {"cash", percent(mix.cash)}};
}

Json glide_json(const GlidePath& path) {
  return Json{{"start", mix_json(path.start)}, {"final", mix_json(path.final)}, {"glide_years", path.glide_years}};
}

// The figures carry no labels: they stand in the order of kPercentiles, which the report lists
// once under "percentiles", and a reader pairs the two by position.
Json percentiles_json(const Percentiles& p) {
  Json out = Json::array();
  for (double v : p) out.push_back(v);
  return out;
}

Json fan_json(const std::vector<FanYear>& fan) {
  Json out = Json::array();
  for (const FanYear& year : fan) {
    out.push_back(Json{{"year", year.calendar_year}, {"plan_year", year.plan_year},
                       {"percentiles", percentiles_json(year.balance)}});
  }
  return out;
}

}  // namespace

// Keys come out in the order they are assigned, as the JSON type keeps insertion order, so moving
// a statement moves its key in the output. Figures are written as plain numbers, and the "display"
// objects beside them hold the same figures as text for showing. risk_json_with_aid parses this
// text again, so it must stay one complete JSON object.
std::string risk_json(const RiskReport& report) {
  const RiskSettings& s = report.settings;
  Json root;
  root["schema_version"] = kRiskSchemaVersion;
  root["date"] = iso_date_text(report.date);
  // Without a scenario the key is left out, not written as null; the optional keys further down
  // work the same way.
  if (report.scenario) root["scenario"] = *report.scenario;
  Json settings;
  settings["paths"] = s.paths;
  settings["seed"] = s.market.seed;
  settings["mode"] = mode_name(s.market.mode);
  settings["mean"] = mean_name(s.market.mean_source);
  settings["capital_markets"] = set_name(s.market.capital_market_set);
  settings["block_years"] = s.market.block_years;
  settings["target"] = s.target;
  settings["solve_deposits"] = s.solve_deposits;
  settings["display"] = Json{{"paths", amount_text(static_cast<double>(s.paths))}, {"target", chance_text(s.target)}};
  root["settings"] = settings;
  root["percentiles"] = Json(std::vector<double>(kPercentiles.begin(), kPercentiles.end()));
  Json percentile_names = Json::array();
  for (const double p : kPercentiles) percentile_names.push_back(planning::percentile_text(p));
  root["display"] = Json{{"percentiles", percentile_names}};
  // The yearly balances come from a sketch in either case, the shortfalls and deposits only when
  // the percentiles are not exact. An empty sketch is made just to ask for its bound, 1 / (2^(b+1)
  // + 1), so the stated error follows the bits setting: 7 bits would give 1/257, about 0.0039. The
  // bound is relative and holds from 2^-7 upwards; smaller magnitudes read as 0.
  root["percentile_method"] = Json{
      {"shortfall_and_deposits", report.exact_percentiles ? "exact" : "sketch"},
      {"shortfall_relative_error",
       report.exact_percentiles ? 0.0 : QuantileSketch(kFigureSketchBits).relative_error()},
      {"fan", "sketch"},
      {"fan_relative_error", QuantileSketch(kFanSketchBits).relative_error()},
  };

  const RiskAssumptions& a = report.assumptions;
  Json assumptions;
  Json classes = Json::array();
  for (const AssetClassAssumption& c : a.asset_classes) {
    classes.push_back(Json{{"name", c.name},
                           {"expected_return_percent", c.expected_return_percent},
                           {"volatility_percent", c.volatility_percent},
                           {"basis", c.basis}});
  }
  assumptions["asset_classes"] = classes;
  // These names label both the rows and the columns of the matrix below, so their order must be
  // that of a.correlation. risk_text reads the same matrix by position, with cost inflation as
  // index 3.
  assumptions["correlation_factors"] = Json::array({"stocks", "bonds", "cash", "cost_inflation"});
  Json matrix = Json::array();
  for (const auto& row : a.correlation) matrix.push_back(Json(std::vector<double>(row.begin(), row.end())));
  assumptions["correlations"] = matrix;
  assumptions["cost_inflation_volatility_percent"] = a.cost_inflation_volatility_percent;
  assumptions["cost_inflation_volatility_basis"] = a.cost_inflation_volatility_basis;
  // The first and last history years are given only in the mode that draws from them.
  if (s.market.mode == MarketMode::historical) {
    assumptions["history_years"] = Json::array({a.history_first_year, a.history_last_year});
  }
  root["assumptions"] = assumptions;

  Json children = Json::array();
  // The report's children and the assumptions' children are parallel lists: entry k of both is the
  // same child, so the second must be at least as long as the first.
  for (std::size_t k = 0; k < report.children.size(); ++k) {
    const ChildRisk& c = report.children[k];
    const ChildAssumptions& ca = a.children[k];
    Json child;
    child["child"] = c.child;
    // The JSON library throws when it writes a string that is not valid UTF-8, so the name's bytes
    // are converted first.
    child["name"] = planfile::utf8_of_bytes(c.name);
    child["school_start_year"] = c.school_start_year;
    child["last_year"] = c.last_year;
    child["parental_mix"] = glide_json(ca.parental_mix);
    child["student_mix"] = glide_json(ca.student_mix);
    child["parental_mean_percent"] = ca.parental_mean_percent;
    child["student_mean_percent"] = ca.student_mean_percent;
    child["cost_inflation_percent"] = ca.cost_inflation_percent;
    child["paid_in_full_paths"] = c.paid_in_full;
    child["chance_paid_in_full"] = c.chance;
    child["standard_error"] = c.standard_error;
    child["shortfall"] = percentiles_json(c.shortfall);
    child["fund_ending_balance"] = fan_json(c.fan);
    if (c.fan_with_deposits) child["fund_ending_balance_with_deposits"] = fan_json(*c.fan_with_deposits);
    // The object is written whenever the deposit was solved for, even if no deposit reaches the
    // target. A reader must therefore look at "reachable" before using "per_year" or its display
    // text.
    if (c.deposit.solved) {
      child["deposit"] = Json{{"from", c.deposit.window.from_year},
                              {"to", c.deposit.window.to_year},
                              {"reachable", c.deposit.reachable},
                              {"per_year", c.deposit.per_year},
                              {"chance", c.deposit.chance},
                              {"unreachable_paths", c.deposit.unreachable_paths}};
      if (c.deposit.saving_ended) child["deposit"]["saving_years_end"] = *c.deposit.saving_ended;
      child["deposit"]["display"] = Json{{"per_year", amount_text(c.deposit.per_year)},
                                         {"monthly", planning::monthly_text(c.deposit.per_year)},
                                         {"chance", chance_text(c.deposit.chance)},
                                         {"years", planning::years_text(c.deposit.window.from_year, c.deposit.window.to_year)}};
    }
    child["plan_rates"] = Json{{"paid_in_full", c.plan_rates_paid_in_full}, {"shortfall", c.plan_rates_shortfall}};
    child["display"] = Json{{"chance_paid_in_full", chance_text(c.chance)},
                            {"cost_inflation_percent", planning::percent_text(ca.cost_inflation_percent)},
                            {"parental_mean_percent", planning::percent_text(ca.parental_mean_percent)},
                            {"student_mean_percent", planning::percent_text(ca.student_mean_percent)}};
    children.push_back(child);
  }
  root["children"] = children;

  const FamilyRisk& f = report.family;
  Json family;
  family["paid_in_full_paths"] = f.paid_in_full;
  family["chance_paid_in_full"] = f.chance;
  family["standard_error"] = f.standard_error;
  family["shortfall"] = percentiles_json(f.shortfall);
  family["fund_ending_balance"] = fan_json(f.fan);
  if (f.fan_with_deposits) family["fund_ending_balance_with_deposits"] = fan_json(*f.fan_with_deposits);
  // This chance means something only once the deposits are solved, so the number here and its
  // display text below hang on the same flag and must appear or vanish together.
  if (f.deposits_solved) family["chance_with_deposits"] = f.chance_with_deposits;
  family["plan_rates"] = Json{{"paid_in_full", f.plan_rates_paid_in_full}, {"shortfall", f.plan_rates_shortfall}};
  family["display"] = Json{{"chance_paid_in_full", chance_text(f.chance)}};
  if (f.deposits_solved) family["display"]["chance_with_deposits"] = chance_text(f.chance_with_deposits);
  root["family"] = family;
  return root.dump(2) + "\n";
}

// ---------------------------------------------------------------------------

namespace {

// A number in its short form: 6, 6.5, 0.02.
std::string number_text(double value) {
  // Ten significant digits without trailing zeros hide rounding noise: 6.000000000000001 prints as
  // 6. The longest result (sign, digits, point, exponent) fits well within 32 characters.
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

// A text already as wide as the column comes back whole, never cut, so an overlong figure pushes
// its row out but loses no digits. With `right` the blanks go in front, which lines figures up at
// their last digit.
std::string pad(const std::string& text, std::size_t width, bool right) {
  if (text.size() >= width) return text;
  return right ? std::string(width - text.size(), ' ') + text : text + std::string(width - text.size(), ' ');
}

// The name for a column: its first 12 characters.
std::string short_name(const std::string& name) { return name.empty() ? "(no name)" : name.substr(0, 12); }

// Shares of zero are left out: 0.6, 0.4 and 0 give "60 % stocks, 40 % bonds". The comma depends on
// whether anything has been written yet, so it comes out right whichever class is the first one
// present.
std::string mix_text(const AssetMix& mix) {
  std::string text;
  const auto add = [&](double share, const char* what) {
    if (share <= 0) return;
    if (!text.empty()) text += ", ";
    text += number_text(percent(share)) + " % " + what;
  };
  add(mix.stocks, "stocks");
  add(mix.bonds, "bonds");
  add(mix.cash, "cash");
  return text;
}

// Equal mixes are tested first, since then the number of glide years makes no difference. Zero
// glide years means a switch at the start of school, which the last wording would garble as "until
// 0 years before school".
std::string glide_text(const GlidePath& path) {
  if (path.start == path.final) return "always " + mix_text(path.start);
  if (path.glide_years == 0) return mix_text(path.start) + " until school, then " + mix_text(path.final);
  return mix_text(path.start) + " until " + std::to_string(path.glide_years) +
         " years before school, then evenly to " + mix_text(path.final) + " at school";
}

// Wraps `text` at blanks into lines of at most 78 characters after
// `indent` (the first line) and `hang` (the others).
void wrap(std::string& out, const std::string& text, const std::string& indent, const std::string& hang) {
  std::string line = indent;
  std::size_t start = 0;
  // The first word follows the indent directly, with no blank and no line break before it; the
  // later words get one or the other.
  bool first_word = true;
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    // The 78 characters include the indent, and the 1 is the blank before the word. After a line
    // of 70, a word of 7 still fits (78) and a word of 8 starts a new line (79). A word too long
    // for any line is not split.
    if (!first_word && line.size() + 1 + word.size() > 78) {
      out += line + "\n";
      line = hang + word;
    } else {
      line += (first_word ? "" : " ") + word;
    }
    first_word = false;
    start = end + 1;
  }
  // The loop writes a line out only when the next word overflows it, so the last line is still
  // pending here. For an empty text this writes the indent alone.
  out += line + "\n";
}

}  // namespace

// Builds the screen from top to bottom in one string: heading, table of chances and shortfalls,
// deposits, the result at the plan's own rates, assumptions. Parts that do not apply are skipped,
// such as the deposits when none were asked for.
std::string risk_text(const RiskReport& report, const std::string& plan_name) {
  const RiskSettings& s = report.settings;
  const RiskAssumptions& a = report.assumptions;
  std::string out;
  const std::string date = iso_date_text(report.date);
  const std::string scenario = report.scenario ? ", scenario \"" + *report.scenario + "\"," : "";
  out += "Risk of " + plan_name + scenario + " on " + date + ": " + amount_text(static_cast<double>(s.paths)) +
         " market paths, seed " + std::to_string(s.market.seed) + "\n\n";

  // Has to return before the assumptions, which read a.children[0] without a further test.
  if (report.children.empty()) {
    out += "The plan has no children.\n";
    return out;
  }
  // The chance and the shortfall percentiles, a row per child and the
  // family, in columns as wide as their widest figure.
  std::vector<std::string> names;
  // Converted once and used by index from here on: names[k] belongs to report.children[k] and to
  // a.children[k].
  for (const ChildRisk& c : report.children) names.push_back(planfile::utf8_of_bytes(c.name));
  struct Row {
    std::string name;
    std::string chance;
    std::vector<std::string> shortfall;
  };
  std::vector<Row> rows;
  const auto add_row = [&](const std::string& name, double chance, const Percentiles& shortfall) {
    Row row{short_name(name), chance_text(chance), {}};
    for (const double v : shortfall) row.shortfall.push_back(amount_text(v));
    rows.push_back(row);
  };
  for (std::size_t k = 0; k < report.children.size(); ++k) {
    add_row(names[k], report.children[k].chance, report.children[k].shortfall);
  }
  // With a single child the family's row would only repeat the child's.
  if (report.children.size() > 1) add_row("the family", report.family.chance, report.family.shortfall);
  // The least widths fit the fixed words: 10 characters for "the family", 6 for "median". Both
  // then grow to the widest entry, and the 2 added below keep the columns apart.
  std::size_t name_width = 10, number_width = 6;
  for (const Row& row : rows) {
    name_width = std::max(name_width, row.name.size());
    for (const std::string& v : row.shortfall) number_width = std::max(number_width, v.size());
  }
  name_width += 2;
  number_width += 2;
  // With figures of up to 6 characters and five percentiles this is 8 * 5 = 40, less than the 43
  // characters of the heading it is used for; pad() then leaves the heading whole.
  const std::size_t shortfall_width = number_width * kPercentiles.size();
  out += pad("", name_width, false) + "every year " +
         pad("shortfall (the sum of the years' shortages)", shortfall_width, true) + "\n";
  std::string heading = pad("", name_width, false) + "paid in full";
  // These labels are fixed text while the figures below follow kPercentiles, so a change to that
  // list has to be made here too, in the same order.
  for (const char* p : {"5 %", "25 %", "median", "75 %", "95 %"}) heading += pad(p, number_width, true);
  out += heading + "\n";
  for (const Row& row : rows) {
    // The chance in 11 characters and the blank after it take up the 12 characters of "paid in
    // full", which keeps the figures under their percentile labels.
    std::string line = pad(row.name, name_width, false) + pad(row.chance, 11, true) + " ";
    for (const std::string& v : row.shortfall) line += pad(v, number_width, true);
    out += line + "\n";
  }

  // The deposits.
  if (s.solve_deposits) {
    out += "\nYearly deposit on top of the plan's for a " + chance_text(s.target) + " chance of every year paid:\n";
    for (std::size_t k = 0; k < report.children.size(); ++k) {
      const ChildRisk& c = report.children[k];
      const DepositAnswer& d = c.deposit;
      // name_width is the widest name plus 2, so one less still leaves a blank after the longest
      // name.
      std::string line = "  " + pad(short_name(names[k]), name_width - 1, false);
      const std::string years =
          d.window.from_year == d.window.to_year ? "in " + std::to_string(d.window.from_year)
                                       : std::to_string(d.window.from_year) + " to " + std::to_string(d.window.to_year);
      // The order of these tests matters. Saving years that end before the window is the narrower
      // reason for having no deposit, so it comes before the general one. Past both, the deposit
      // is reachable, and a deposit of exactly 0 means the plan meets the target as it stands, so
      // the chance quoted is the planned one.
      if (!d.reachable && d.saving_ended) {
        line += "no deposit: the saving years end in " + std::to_string(*d.saving_ended) + ", before " +
                std::to_string(d.window.from_year);
      } else if (!d.reachable) {
        line += "no deposit " + years + " reaches it";
      } else if (d.per_year == 0) {
        line += "none needed: " + chance_text(c.chance) + " as planned";
      } else {
        line += amount_text(d.per_year) + " a year, " + years + " (then " + chance_text(d.chance) + ")";
      }
      out += line + "\n";
    }
    // This is a joint chance: a path counts only if all the children are paid in it. Two children
    // at 90 % each can give anything from 80 % to 90 % together, so it may lie below the target
    // that each child meets.
    if (report.children.size() > 1) {
      out += "  With all of them, every child's every year is paid in " + chance_text(report.family.chance_with_deposits) +
             " of the paths.\n";
    }
  }

  // The report's own figures.
  std::string plan_rates = "At the plan's own rates every year (the report's figures):";
  for (std::size_t k = 0; k < report.children.size(); ++k) {
    const ChildRisk& c = report.children[k];
    plan_rates += " " + short_name(names[k]) +
                  (c.plan_rates_paid_in_full ? " paid in full" : " short by " + amount_text(c.plan_rates_shortfall));
    // A semicolon between children and a full stop after the last, since wrap() sets the whole as
    // one running sentence.
    plan_rates += k + 1 < report.children.size() ? ";" : ".";
  }
  out += "\n";
  wrap(out, plan_rates, "", "");

  // The assumptions.
  out += "\nAssumptions\n";
  // Read by position below: 0 is stocks, 1 bonds, 2 cash. The lognormal wording needs all three
  // entries, in this order.
  const auto& classes = a.asset_classes;
  if (s.market.mode == MarketMode::lognormal) {
    std::string means;
    if (s.market.mean_source == MeanSource::plan) {
      means = "each account's mean return is the plan's growth rate of the account";
      // Stays true when every child has the first child's two mean rates exactly; one pair then
      // speaks for all, as in "(6 % parental, 3 % student)". Otherwise each child is listed by
      // name with its own pair.
      bool same = true;
      for (const ChildAssumptions& c : a.children) {
        same = same && c.parental_mean_percent == a.children[0].parental_mean_percent &&
               c.student_mean_percent == a.children[0].student_mean_percent;
      }
      if (same) {
        means += " (" + number_text(a.children[0].parental_mean_percent) + " % parental, " +
                 number_text(a.children[0].student_mean_percent) + " % student)";
      } else {
        for (std::size_t k = 0; k < a.children.size(); ++k) {
          means += std::string(k == 0 ? " (" : "; ") + short_name(names[k]) + " " +
                   number_text(a.children[k].parental_mean_percent) + " % parental, " +
                   number_text(a.children[k].student_mean_percent) + " % student";
        }
        means += ")";
      }
    } else {
      means = "each account's mean return is its mix's expected return (stocks " +
              number_text(classes[0].expected_return_percent) + " %, bonds " +
              number_text(classes[1].expected_return_percent) + " %, cash " +
              number_text(classes[2].expected_return_percent) + " %)";
    }
    // For the outlook set, the source in brackets is the stocks' basis up to its first colon, and
    // stands for all three classes. A basis without a colon is quoted whole, because substr()
    // takes the not-found position as "to the end".
    wrap(out,
         "Returns: lognormal, never below -100 %; " + means + "; its volatility is its mix's, from stocks " +
             number_text(classes[0].volatility_percent) + " %, bonds " + number_text(classes[1].volatility_percent) +
             " %, cash " + number_text(classes[2].volatility_percent) + " % (" +
             (s.market.capital_market_set == CapitalMarketSet::outlook ? classes[0].basis.substr(0, classes[0].basis.find(':'))
                                                                        : std::string("their yearly history")) +
             ").",
         "  ", "    ");
    // Indexes 0 to 3 are stocks, bonds, cash and cost inflation. A correlation matrix is
    // symmetric, so the six entries above the diagonal say everything.
    const auto& r = a.correlation;
    wrap(out,
         "Correlations: stocks-bonds " + number_text(r[0][1]) + ", stocks-cash " + number_text(r[0][2]) +
             ", bonds-cash " + number_text(r[1][2]) + "; with cost inflation: stocks " + number_text(r[0][3]) +
             ", bonds " + number_text(r[1][3]) + ", cash " + number_text(r[2][3]) + ".",
         "  ", "    ");
    wrap(out,
         "Cost inflation: the plan's rate as its mean, volatility " +
             number_text(a.cost_inflation_volatility_percent) +
             " % a year, one shock a year for the whole family.",
         "  ", "    ");
  } else {
    // Volatilities and correlations are not printed in this mode, though the JSON still lists
    // them. The inflation rule in numbers: a plan rate of 5 %, a year of 4 % and an average of 3 %
    // give 5 + 4 - 3 = 6 %.
    wrap(out,
         "Returns: whole years of the " + std::to_string(a.history_first_year) + "-" +
             std::to_string(a.history_last_year) + " history in blocks of " +
             std::to_string(s.market.block_years) +
             " years, each block from a year drawn at random; an account earns its mix of that year's stock, bond "
             "and bill returns. Cost inflation: the plan's rate plus that year's consumer price inflation less its "
             "average.",
         "  ", "    ");
  }
  // Both accounts of each child are compared with the first child's parental mix, so true means
  // one glide path for every account, and that one mix can be printed for all of them.
  bool one_glide = true;
  for (const ChildAssumptions& c : a.children) {
    one_glide = one_glide && c.parental_mix == a.children[0].parental_mix && c.student_mix == a.children[0].parental_mix;
  }
  if (one_glide) {
    wrap(out, "Mix of both accounts, every child: " + glide_text(a.children[0].parental_mix) + ".", "  ", "    ");
  } else {
    for (std::size_t k = 0; k < a.children.size(); ++k) {
      const ChildAssumptions& c = a.children[k];
      // A child whose two accounts share a glide path gets one shorter sentence; otherwise both
      // paths are spelled out.
      if (c.parental_mix == c.student_mix) {
        wrap(out, "Mix of " + short_name(names[k]) + "'s accounts: " + glide_text(c.parental_mix) + ".", "  ", "    ");
      } else {
        wrap(out,
             "Mix of " + short_name(names[k]) + "'s parental account: " + glide_text(c.parental_mix) +
                 "; student account: " + glide_text(c.student_mix) + ".",
             "  ", "    ");
      }
    }
  }
  // The two error figures here are fixed text, whereas risk_json works them out from the sketches'
  // bits settings. 0.39 % is 1/257, the bound for 7 bits, and 0.1 % is about 1/1025, the bound for
  // 9, so a change of those settings has to be carried over here by hand.
  wrap(out,
       std::string("Percentiles: nearest rank over the paths") +
           (report.exact_percentiles ? "" : ", within 0.39 %") +
           "; the yearly balances (JSON) within 0.1 %. The same seed gives the same figures.",
       "  ", "    ");
  return out;
}

}  // namespace zor::risk
