import { mountPage } from "../../lib/page/mountPage";
import { BranchChoice } from "./BranchChoice";

mountPage(<BranchChoice />);
