# Selector texts come from users: the parser must refuse any text in order,
# and any selector must run over any page.
sorvane_add_fuzz_target(selector_parse_fuzz selector_parse_fuzz.cc sorvane_css)
sorvane_add_fuzz_target(selector_select_fuzz selector_select_fuzz.cc sorvane_css)
